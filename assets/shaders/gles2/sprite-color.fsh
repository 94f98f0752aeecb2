precision mediump float;
uniform sampler2D BASEMAP;
varying vec2 v_uv;
varying vec4 v_color;

// The texture tinted by the vertex colour: multiplied (MODULATE), its inverse multiplied
// (MODULATE_INVERTED), or replaced by the colour within the texture's shape (FILL).
void main()
{
	vec4 texel = texture2D(BASEMAP, v_uv);
#if defined(MODULATE_INVERTED)
	gl_FragColor = vec4((vec3(1.0) - texel.rgb) * v_color.rgb, texel.a * v_color.a);
#elif defined(FILL)
	gl_FragColor = vec4(v_color.rgb, texel.a * v_color.a);
#else
	gl_FragColor = texel * v_color;
#endif
}
