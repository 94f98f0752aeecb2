#include "distribution/Component/Component.h"
#include "distribution/bind/CommonRows.h"

template bind::BindingClass bind::Common<distribution::component_module::ComponentModule>::intVector;
