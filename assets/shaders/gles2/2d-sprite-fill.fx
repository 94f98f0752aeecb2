#define FILL
technique Default
{
	pass p0
	{
		VertexShader = sprite-color.vsh;
		PixelShader = sprite-color.fsh;
		EnableCulling = FALSE;
		EnableDepthTest = FALSE;
		EnableDepthMask = FALSE;
		EnableBlending = TRUE;
		BlendFuncSrc = SRC_ALPHA;
		BlendFuncDst = ONE_MINUS_SRC_ALPHA;
	}
}
