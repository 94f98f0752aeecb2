#define USE_ALPHA_FACTOR
technique Default
{
	pass p0
	{
		VertexShader = vertexcolor.vsh;
		PixelShader = vertexcolor.fsh;
		EnableCulling = FALSE;
		EnableDepthTest = FALSE;
		EnableDepthMask = FALSE;
		EnableBlending = TRUE;
		BlendFuncSrc = SRC_ALPHA;
		BlendFuncDst = ONE_MINUS_SRC_ALPHA;
	}
}
