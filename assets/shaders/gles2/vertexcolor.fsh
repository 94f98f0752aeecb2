precision mediump float;
#include "saturation.glsl"
uniform float COLOR_SATURATION;
uniform float ALPHA_FACTOR;
varying vec4 v_color;

void main()
{
	vec4 color = v_color;
#ifdef USE_ALPHA_FACTOR
	color.a *= ALPHA_FACTOR;
#endif
	gl_FragColor = vec4(applySaturation(color.rgb, COLOR_SATURATION), color.a);
}
