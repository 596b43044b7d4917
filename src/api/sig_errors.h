#pragma once
// The ML-DSA and SLH-DSA families share one table of result codes (0 to -14)
// and their texts.
namespace vorn::api {

const char* signature_error_string(int code) noexcept;

}  // namespace vorn::api
