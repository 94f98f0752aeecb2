/*
 * Instantiates bind's shared string class entry for this module's Math.
 */
#include "distribution/Math/Math.h"
#include "bind/CommonRows.h"

template bind::BindingClass bind::Common<distribution::math_module::Math>::string;
