/* A stand-in Cryptdll.dll planted beside update_test.exe: if the engine ever loads the library by
   name, this copy wins and every digest comes out as ab ab ab ... */
typedef struct {
    unsigned long i[2];
    unsigned long buf[4];
    unsigned char in[64];
    unsigned char digest[16];
} MD5_CTX;

__declspec(dllexport) void __stdcall MD5Init(MD5_CTX* ctx) { (void)ctx; }
__declspec(dllexport) void __stdcall MD5Update(MD5_CTX* ctx, const unsigned char* data, unsigned int count) {
    (void)ctx;
    (void)data;
    (void)count;
}
__declspec(dllexport) void __stdcall MD5Final(MD5_CTX* ctx) {
    for (int i = 0; i < 16; ++i) ctx->digest[i] = 0xab;
}
