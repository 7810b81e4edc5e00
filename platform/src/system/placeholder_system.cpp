// replaced by the system sources
