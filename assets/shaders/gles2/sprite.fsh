precision mediump float;
#include "saturation.glsl"
uniform sampler2D BASEMAP;
uniform float COLOR_SATURATION;
uniform float ALPHA_FACTOR;
varying vec2 v_uv;

void main()
{
	vec4 color = texture2D(BASEMAP, v_uv);
#ifdef USE_ALPHA_FACTOR
	color.a *= ALPHA_FACTOR;
#endif
	gl_FragColor = vec4(applySaturation(color.rgb, COLOR_SATURATION), color.a);
}
