/*
 * Instantiates the shared int vector class for the Gr module.
 */
#include "distribution/Gr/Gr.h"
#include "bind/CommonRows.h"

template bind::BindingClass bind::Common<distribution::gr_module::Gr>::intVector;
