/*
 * Instantiates the string, float vector and int vector classes for ProbeA.
 */
#include "Probe.h"

#include "bind/CommonRows.h"

template bind::BindingClass bind::Common<ProbeA>::string;
template bind::BindingClass bind::Common<ProbeA>::floatVector;
template bind::BindingClass bind::Common<ProbeA>::intVector;
