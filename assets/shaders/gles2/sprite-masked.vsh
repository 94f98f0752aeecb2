uniform mat4 TOTALTM;
attribute vec4 DT_POSITION;
attribute vec2 DT_TEX0;
attribute vec2 DT_TEX1;
varying vec2 v_uv;
varying vec2 v_maskUV;

void main()
{
	v_uv = DT_TEX0;
	v_maskUV = DT_TEX1;
	gl_Position = TOTALTM * DT_POSITION;
}
