# xr_add_bench(<target> <libraries>) lines, one per benchmark
xr_add_bench(bench_json xr_model)
