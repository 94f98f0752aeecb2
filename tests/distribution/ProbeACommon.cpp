#include "Probe.h"

#include "distribution/bind/CommonRows.h"

template bind::BindingClass bind::Common<ProbeA>::string;
template bind::BindingClass bind::Common<ProbeA>::floatVector;
template bind::BindingClass bind::Common<ProbeA>::intVector;
