uniform mat4 TOTALTM;
#ifdef ENABLE_MOVEUV
uniform vec4 TEX0_OFFSET;
#endif
attribute vec4 DT_POSITION;
attribute vec2 DT_TEX0;
varying vec2 v_uv;

void main()
{
	v_uv = DT_TEX0;
#ifdef ENABLE_MOVEUV
	v_uv += TEX0_OFFSET.xy;
#endif
	gl_Position = TOTALTM * DT_POSITION;
}
