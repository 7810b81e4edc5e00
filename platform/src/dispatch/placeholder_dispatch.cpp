// replaced by the late-binding sources
