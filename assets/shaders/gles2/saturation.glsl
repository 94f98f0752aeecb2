// Blends between the grey of equal luminance (0) and the colour itself (1).
vec3 applySaturation(vec3 rgb, float saturation)
{
	float grey = dot(rgb, vec3(0.299, 0.587, 0.114));
	return mix(vec3(grey), rgb, saturation);
}
