# xr_add_fuzzer(<target> <libraries>) lines, one per fuzz target
xr_add_fuzzer(fuzz_json xr_model)
xr_add_fuzzer(fuzz_cp1252 xr_common)
xr_add_fuzzer(fuzz_iso_date xr_common)
xr_add_fuzzer(fuzz_message xr_hostlink)
xr_add_fuzzer(fuzz_dataset xr_hostlink)
xr_add_fuzzer(fuzz_info_lines xr_hostlink)
xr_add_fuzzer(fuzz_rtf xr_writer)
xr_add_fuzzer(fuzz_field_checks xr_writer)
