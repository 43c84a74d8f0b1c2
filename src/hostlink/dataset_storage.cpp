/*
 * Maps a field type code to the storage its column uses and gives each storage's cell width, which
 * sets a block's size as null bits plus kBlockRows cells.
 */
#include "hostlink/dataset_storage.h"

#include "hostlink/field_type.h"

Storage storageOf(int typeCode)
{
    switch (static_cast<TFieldType>(typeCode)) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        return Storage::Int32;
    case TFieldType::ftBoolean:
        return Storage::Boolean;
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftLargeint:
        return Storage::Int64;
    case TFieldType::ftFloat:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return Storage::Float;
    // Any type code not listed above, including an unknown one, is kept as a text reference.
    default:
        return Storage::Text;
    }
}

std::size_t widthOf(Storage storage)
{
    switch (storage) {
    case Storage::Int32:
        return 4;
    case Storage::Boolean:
        return 1;
    // Int64, Float and Text cells take 8 bytes.
    default:
        return 8;
    }
}
