precision mediump float;
uniform sampler2D BASEMAP;
uniform sampler2D BASEMAP1;
uniform float ALPHA_FACTOR;
varying vec2 v_uv;
varying vec2 v_maskUV;

// The image shows through where the mask is opaque.
void main()
{
	vec4 color = texture2D(BASEMAP, v_uv);
	color.a *= texture2D(BASEMAP1, v_maskUV).a * ALPHA_FACTOR;
	gl_FragColor = color;
}
