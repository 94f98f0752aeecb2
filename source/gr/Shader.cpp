/*
 * Converts standard shader parameter types to their names and back through one table, whose order
 * must follow ParamType because the enum value is the index.
 */
#include "gr/Shader.h"

#include <cstring>

namespace gr {

namespace {

const char* const s_paramNames[Shader::PARAM_COUNT] = {
    "NONE",    "CAMERAP", "WORLDTM", "VIEWTM",  "VIEWTMINV", "VIEWPROJTM", "PROJTM",  "TOTALTM", "BONEWORLDTM",
    "TIME",    "LIGHTP0", "LIGHTP1", "LIGHTP2", "LIGHTP3",   "LIGHTP4",    "LIGHTP5", "LIGHTP6", "LIGHTP7",
    "LIGHTC0", "LIGHTC1", "LIGHTC2", "LIGHTC3", "LIGHTC4",   "LIGHTC5",    "LIGHTC6", "LIGHTC7",
};

} // namespace

const char* Shader::toString(ParamType type)
{
    if (type < 0 || type >= PARAM_COUNT)
        return "";
    return s_paramNames[type];
}

Shader::ParamType Shader::toParamType(const char* name)
{
    // A null name skips the search and gives NONE, as does a name the table lacks.
    if (name)
        for (int i = 0; i < PARAM_COUNT; ++i)
            if (std::strcmp(s_paramNames[i], name) == 0)
                return ParamType(i);
    return NONE;
}

} // namespace gr
