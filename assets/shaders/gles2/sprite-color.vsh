uniform mat4 TOTALTM;
attribute vec4 DT_POSITION;
attribute vec2 DT_TEX0;
attribute vec4 DT_DIFFUSE;
varying vec2 v_uv;
varying vec4 v_color;

void main()
{
	v_uv = DT_TEX0;
	v_color = DT_DIFFUSE;
	gl_Position = TOTALTM * DT_POSITION;
}
