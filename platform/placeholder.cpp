// A single global int with external linkage, zero-initialised like any static-storage object.
int orvikCorePlaceholder;
