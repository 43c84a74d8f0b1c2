# xr_add_fuzzer(<target> <libraries>) lines, one per fuzz target
