/*
 * Instantiates the string, float vector and int vector classes for ProbeB.
 */
#include "Probe.h"

#include "bind/CommonRows.h"

template bind::BindingClass bind::Common<ProbeB>::string;
template bind::BindingClass bind::Common<ProbeB>::floatVector;
template bind::BindingClass bind::Common<ProbeB>::intVector;
