// replaced by the support sources
