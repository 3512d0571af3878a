# symeig_quad: what a test or tool that includes tests/support/quad_reference.hpp links. Its
# binary128 arithmetic is long double where that is binary128 (no library), else __float128 with
# libquadmath's sqrtq.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <cfloat>
static_assert(LDBL_MANT_DIG == 113, \"long double is not binary128\");
int main() { return 0; }" SYMEIG_LONG_DOUBLE_IS_BINARY128)
add_library(symeig_quad INTERFACE)
if(NOT SYMEIG_LONG_DOUBLE_IS_BINARY128)
  target_link_libraries(symeig_quad INTERFACE quadmath)
endif()
