# xr_add_bench(<target> <libraries>) lines, one per benchmark
