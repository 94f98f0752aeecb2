/*
 * Instantiates the module's int vector binding class in this source.
 */
#include "distribution/Component/Component.h"
#include "bind/CommonRows.h"

template bind::BindingClass bind::Common<distribution::component_module::ComponentModule>::intVector;
