/*
 * Sets both MIME coders to the Base64 alphabet with '=' as fill character.
 */
#include "http/IdCoderMIME.h"

TIdEncoderMIME::TIdEncoderMIME(TComponent* AOwner) : TIdEncoder3to4(AOwner) {
  FCodingTable = Base64CodingTable;
  FillChar = '=';
}

TIdDecoderMIME::TIdDecoderMIME(TComponent* AOwner) : TIdDecoder4to3(AOwner) {
  BuildDecodeTable(Base64CodingTable, FDecodeTable);
  FillChar = '=';
}
