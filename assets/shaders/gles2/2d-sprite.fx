technique Default
{
	pass p0
	{
		VertexShader = sprite.vsh;
		PixelShader = sprite.fsh;
		EnableCulling = FALSE;
		EnableDepthTest = FALSE;
		EnableDepthMask = FALSE;
		EnableBlending = FALSE;
	}
}
