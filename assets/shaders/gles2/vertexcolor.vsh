uniform mat4 TOTALTM;
attribute vec4 DT_POSITION;
attribute vec4 DT_DIFFUSE;
varying vec4 v_color;

void main()
{
	v_color = DT_DIFFUSE;
	gl_Position = TOTALTM * DT_POSITION;
}
