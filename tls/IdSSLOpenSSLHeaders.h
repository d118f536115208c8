// Run-time binding of OpenSSL: libssl and libcrypto are opened with dlopen
// when the first TLS context is made, and every function the TLS layer
// calls is looked up by name. OpenSSL's headers supply the types only; the
// program does not link against the libraries, so it starts and runs its
// plain network code on machines without them.
//
// The binding is all or nothing: when a library or any required function is
// missing, nothing is bound and the load reports failure again on every
// later attempt, so OpenSSL never runs with an incomplete table.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <string>

// The functions the TLS layer calls, each named after its OpenSSL export and
// typed from OpenSSL's own declaration. Many OpenSSL "functions" are macros
// over SSL_ctrl/SSL_CTX_ctrl; those go through the ctrl entries.
struct TIdOpenSSLFunctions {
  // libssl
  decltype(&::OPENSSL_init_ssl) OPENSSL_init_ssl = nullptr;
  decltype(&::TLS_method) TLS_method = nullptr;
  decltype(&::TLS_client_method) TLS_client_method = nullptr;
  decltype(&::TLS_server_method) TLS_server_method = nullptr;
  decltype(&::SSL_CTX_new) SSL_CTX_new = nullptr;
  decltype(&::SSL_CTX_free) SSL_CTX_free = nullptr;
  decltype(&::SSL_CTX_ctrl) SSL_CTX_ctrl = nullptr;
  decltype(&::SSL_CTX_set_options) SSL_CTX_set_options = nullptr;
  decltype(&::SSL_CTX_set_cipher_list) SSL_CTX_set_cipher_list = nullptr;
  decltype(&::SSL_CTX_set_default_passwd_cb) SSL_CTX_set_default_passwd_cb = nullptr;
  decltype(&::SSL_CTX_set_default_passwd_cb_userdata) SSL_CTX_set_default_passwd_cb_userdata =
      nullptr;
  decltype(&::SSL_CTX_set_default_verify_dir) SSL_CTX_set_default_verify_dir = nullptr;
  decltype(&::SSL_CTX_get_cert_store) SSL_CTX_get_cert_store = nullptr;
  decltype(&::SSL_CTX_load_verify_locations) SSL_CTX_load_verify_locations = nullptr;
  decltype(&::SSL_CTX_use_certificate_file) SSL_CTX_use_certificate_file = nullptr;
  decltype(&::SSL_CTX_use_PrivateKey_file) SSL_CTX_use_PrivateKey_file = nullptr;
  decltype(&::SSL_CTX_check_private_key) SSL_CTX_check_private_key = nullptr;
  decltype(&::SSL_CTX_set_verify) SSL_CTX_set_verify = nullptr;
  decltype(&::SSL_CTX_set_verify_depth) SSL_CTX_set_verify_depth = nullptr;
  decltype(&::SSL_CTX_set_session_id_context) SSL_CTX_set_session_id_context = nullptr;
  decltype(&::SSL_load_client_CA_file) SSL_load_client_CA_file = nullptr;
  decltype(&::SSL_CTX_set_client_CA_list) SSL_CTX_set_client_CA_list = nullptr;
  decltype(&::SSL_CTX_set_info_callback) SSL_CTX_set_info_callback = nullptr;
  decltype(&::SSL_new) SSL_new = nullptr;
  decltype(&::SSL_free) SSL_free = nullptr;
  decltype(&::SSL_set_fd) SSL_set_fd = nullptr;
  decltype(&::SSL_set_ex_data) SSL_set_ex_data = nullptr;
  decltype(&::SSL_get_ex_data) SSL_get_ex_data = nullptr;
  decltype(&::SSL_ctrl) SSL_ctrl = nullptr;
  decltype(&::SSL_set1_host) SSL_set1_host = nullptr;
  decltype(&::SSL_get0_param) SSL_get0_param = nullptr;
  decltype(&::SSL_connect) SSL_connect = nullptr;
  decltype(&::SSL_accept) SSL_accept = nullptr;
  decltype(&::SSL_read) SSL_read = nullptr;
  decltype(&::SSL_peek) SSL_peek = nullptr;
  decltype(&::SSL_pending) SSL_pending = nullptr;
  decltype(&::SSL_write) SSL_write = nullptr;
  decltype(&::SSL_get_error) SSL_get_error = nullptr;
  decltype(&::SSL_get_verify_result) SSL_get_verify_result = nullptr;
  decltype(&::SSL_shutdown) SSL_shutdown = nullptr;
  decltype(&::SSL_state_string_long) SSL_state_string_long = nullptr;
  decltype(&::SSL_get_current_cipher) SSL_get_current_cipher = nullptr;
  decltype(&::SSL_CIPHER_get_name) SSL_CIPHER_get_name = nullptr;
  decltype(&::SSL_CIPHER_description) SSL_CIPHER_description = nullptr;
  decltype(&::SSL_CIPHER_get_bits) SSL_CIPHER_get_bits = nullptr;
  decltype(&::SSL_CIPHER_get_version) SSL_CIPHER_get_version = nullptr;
  decltype(&::SSL_get_ex_data_X509_STORE_CTX_idx) SSL_get_ex_data_X509_STORE_CTX_idx = nullptr;
  // libcrypto
  decltype(&::ERR_clear_error) ERR_clear_error = nullptr;
  decltype(&::ERR_get_error) ERR_get_error = nullptr;
  decltype(&::ERR_error_string_n) ERR_error_string_n = nullptr;
  decltype(&::X509_verify_cert_error_string) X509_verify_cert_error_string = nullptr;
  decltype(&::X509_STORE_CTX_get_current_cert) X509_STORE_CTX_get_current_cert = nullptr;
  decltype(&::X509_STORE_CTX_get_error_depth) X509_STORE_CTX_get_error_depth = nullptr;
  decltype(&::X509_STORE_CTX_get_ex_data) X509_STORE_CTX_get_ex_data = nullptr;
  decltype(&::X509_VERIFY_PARAM_set1_ip_asc) X509_VERIFY_PARAM_set1_ip_asc = nullptr;
  decltype(&::X509_STORE_new) X509_STORE_new = nullptr;
  decltype(&::X509_STORE_free) X509_STORE_free = nullptr;
  decltype(&::X509_STORE_set_default_paths) X509_STORE_set_default_paths = nullptr;
  decltype(&::X509_STORE_get0_objects) X509_STORE_get0_objects = nullptr;
  decltype(&::X509_STORE_add_cert) X509_STORE_add_cert = nullptr;
  decltype(&::X509_OBJECT_get0_X509) X509_OBJECT_get0_X509 = nullptr;
  decltype(&::OPENSSL_sk_num) OPENSSL_sk_num = nullptr;
  decltype(&::OPENSSL_sk_value) OPENSSL_sk_value = nullptr;
};

// The bound functions. Valid only after LoadTlsLibrary returned true; the
// TLS classes reach it only through a context, which exists only then.
const TIdOpenSSLFunctions& OpenSSLApi();

// The file names given to dlopen; tests point them at missing or unsuitable
// libraries to simulate a machine without OpenSSL. Changing them affects
// only a later load (see UnloadTlsLibrary).
inline constexpr const char* DefaultSSLLibraryName = "libssl.so.3";
inline constexpr const char* DefaultCryptoLibraryName = "libcrypto.so.3";
void SetOpenSSLLibraryNames(const std::string& ASSLName, const std::string& ACryptoName);
std::string SSLLibraryName();
std::string CryptoLibraryName();

// Opens both libraries and binds every function; true when complete. A
// failure is remembered and returned again without a new attempt.
bool LoadTlsLibrary();
// LoadTlsLibrary, then OpenSSL's own initialisation (error strings, SSL
// algorithms); true when both succeeded. Runs the initialisation once.
bool InitTlsLibrary();
// Forgets the binding (and a remembered failure) and closes the libraries,
// so that the next InitTlsLibrary starts over, with the current names.
// Only safe while no TLS context or connection exists.
void UnloadTlsLibrary();
