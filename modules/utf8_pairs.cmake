# The UTF-8 modules JOHAP92@UTF-8 and UTF-8@JOHAP92: their pairing units,
# their fused converters' sources per width, and the modules, built with the
# same functions as the UCS-2BE ones.
set(ICV_JOHAP92_UTF8_PAIRING_UNIT "${ICV_PAIRS_DIR}/JOHAP92%UTF-8.cpp" CACHE INTERNAL "")
set(ICV_JOHAP92_UTF8_FUSED_scalar
  "${ICV_PAIRS_DIR}/JOHAP92%UTF-8/fused_dispatch.cpp" "${ICV_PAIRS_DIR}/JOHAP92%UTF-8/fused_scalar.cpp"
  CACHE INTERNAL "")
set(ICV_UTF8_JOHAP92_PAIRING_UNIT "${ICV_PAIRS_DIR}/UTF-8%JOHAP92.cpp" CACHE INTERNAL "")
# The reverse direct index is the UCS-2BE -> JOHAP92 pair's.
set(ICV_UTF8_JOHAP92_FUSED_scalar
  "${ICV_PAIRS_DIR}/UTF-8%JOHAP92/fused_dispatch.cpp" "${ICV_PAIRS_DIR}/UTF-8%JOHAP92/fused_scalar.cpp"
  "${ICV_PAIRS_DIR}/UCS-2BE%JOHAP92/fused_index.cpp"
  CACHE INTERNAL "")

# The module names of the UTF-8 pairs, before the others.
function(icv_module_layers out module prefix cap)
  if(module STREQUAL "JOHAP92@UTF-8")
    icv_pair_layer(pair ${prefix} JOHAP92_UTF8 ${cap})
    set(${out} ${prefix}_engine ${prefix}_encodings ${pair} PARENT_SCOPE)
  elseif(module STREQUAL "UTF-8@JOHAP92")
    icv_pair_layer(pair ${prefix} UTF8_JOHAP92 ${cap})
    set(${out} ${prefix}_engine ${prefix}_encodings ${prefix}_encodings_reverse_table ${pair}
        PARENT_SCOPE)
  else()
    _icv_module_layers(layers "${module}" ${prefix} ${cap})
    set(${out} ${layers} PARENT_SCOPE)
  endif()
endfunction()

set(ICV_UTF8_EXPORTS_MAP "${ICV_PAIRS_DIR}/utf8_module.map" CACHE INTERNAL "")
icv_add_module(johap92_utf8_module OUTPUT_DIR "${ICV_BUILD_MODULE_DIR}" MODULE JOHAP92@UTF-8
               EXPORTS_MAP "${ICV_UTF8_EXPORTS_MAP}")
icv_add_module(utf8_johap92_module OUTPUT_DIR "${ICV_BUILD_MODULE_DIR}" MODULE UTF-8@JOHAP92
               EXPORTS_MAP "${ICV_UTF8_EXPORTS_MAP}")
install(TARGETS johap92_utf8_module utf8_johap92_module LIBRARY DESTINATION "${ICV_MODULE_SUBDIR}")

# Their code as static libraries, for in-process tests of the fused converters.
icv_add_core(icv_johap92_utf8_core MODULE JOHAP92@UTF-8)
icv_add_core(icv_utf8_johap92_core MODULE UTF-8@JOHAP92)
