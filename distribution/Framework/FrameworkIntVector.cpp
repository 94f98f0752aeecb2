/*
 * Explicitly instantiates the intVector object of bind::Common for the Framework module.
 */
#include "distribution/Framework/Framework.h"
#include "bind/CommonRows.h"

template bind::BindingClass bind::Common<distribution::framework_module::Framework>::intVector;
