import dbg
dbg.Tracen("override script ran")
RAN_FROM_OVERRIDE = 1
