/*
 * Instantiates the shared string class record for the Framework module.
 */
#include "distribution/Framework/Framework.h"
#include "distribution/bind/CommonRows.h"

template bind::BindingClass bind::Common<distribution::framework_module::Framework>::string;
