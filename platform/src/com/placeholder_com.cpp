// replaced by the COM object and activation sources
