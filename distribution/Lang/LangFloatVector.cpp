/*
 * Instantiates the shared float-vector binding for Lang in this translation unit.
 */
#include "distribution/Lang/Lang.h"
#include "bind/CommonRows.h"

template bind::BindingClass bind::Common<distribution::lang_module::Lang>::floatVector;
