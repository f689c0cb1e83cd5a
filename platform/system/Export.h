#pragma once

// Symbols are hidden by default; everything a library or module offers to others is marked with this.
#define ORVANTA_EXPORT __attribute__((visibility("default")))
