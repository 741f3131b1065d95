#pragma once

// Type records of the basic types, and the registrations of the three that can be created by id
// (float, double and char; a created value starts at zero). A pointer type has a record of its own
// whose name is the basic name followed by "*".

#include "core/ObjectsFactory.h"
#include "core/TypeInfo.h"

VELTO_TYPE_INFO(float, "Float32", "{D7393EC0-18C1-4733-B0B0-26C5E5CBFBE9}")
VELTO_TYPE_INFO(double, "Float64", "{78341601-E4A6-4c98-88F4-79B2619C9AE1}")
VELTO_TYPE_INFO(int, "Int32", "{3D11DCDA-619C-4c63-A566-527B32603438}")
VELTO_TYPE_INFO(unsigned int, "Uint32", "{5F2EE21E-8567-4bd1-8775-4D11BF81D15E}")
VELTO_TYPE_INFO(char, "char", "{48317915-FFB3-43b3-BE98-21A9441D79C3}")
VELTO_TYPE_INFO(unsigned char, "unsigned char", "{A96B382D-2DC3-43b7-81EA-659C058052E3}")
VELTO_TYPE_INFO(long, "long", "{A898C9B1-23FF-4e0f-B553-1C42BB381B19}")
VELTO_TYPE_INFO(unsigned long, "unsigned long", "{E92FC8A6-9D03-477b-A398-00C2F51CED99}")
VELTO_TYPE_INFO(bool, "bool", "{6E9BB86C-F5DD-4a4e-BEC5-1085271310E1}")
VELTO_TYPE_INFO(float*, "Float32*", "{BA2F0DD1-981B-4e8f-B591-D73382EBE196}")
VELTO_TYPE_INFO(double*, "Float64*", "{F0CDC7F7-652A-4060-9F5C-0F90E981AE6E}")
VELTO_TYPE_INFO(int*, "Int32*", "{0F264C9C-BBCC-4ae1-839A-F8BD15EEC075}")
// Stored data carries this id for both: `unsigned int*` cannot be told from `unsigned int` by id.
VELTO_TYPE_INFO(unsigned int*, "Uint32*", "{5F2EE21E-8567-4bd1-8775-4D11BF81D15E}")
VELTO_TYPE_INFO(unsigned char*, "unsigned char*", "{CBB2F3DB-5FBB-4e6c-A371-58431A03953D}")
VELTO_TYPE_INFO(char*, "char*", "{A4DF3AE3-ED5B-4804-9290-FDBC9350A708}")
VELTO_TYPE_INFO(long*, "long*", "{2733C1C6-A8B6-4b33-9705-3E531A47E993}")
VELTO_TYPE_INFO(unsigned long*, "unsigned long*", "{DA1D5872-B240-47a7-B673-13255E112184}")
VELTO_TYPE_INFO(bool*, "bool*", "{99E4F6D8-436A-43f2-A427-80D5CB6EDAC2}")

// Set while the program loads; exported so that modules and tools can check them.
template <> const bool Velto::Runtime::TStaticFactory<float, float>::registered;
template <> const bool Velto::Runtime::TStaticFactory<double, double>::registered;
template <> const bool Velto::Runtime::TStaticFactory<char, char>::registered;
