technique Default
{
	pass p0
	{
		VertexShader = vertexcolor.vsh;
		PixelShader = vertexcolor.fsh;
		EnableCulling = FALSE;
		EnableDepthTest = FALSE;
		EnableDepthMask = FALSE;
		EnableBlending = FALSE;
	}
}
