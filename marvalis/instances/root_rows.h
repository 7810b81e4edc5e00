// The factory classes on the root and Ex levels: their maps, late-bound orders and
// error-information lists come from their coclasses (idl/marvalis/instances_rows_root.idl), their
// tables and type codes from their rows of the factory classes. Their entity classes come with
// later folders and are declared only.
#pragma once

#include "instances_rows_root_classes.h"

class CHostGroupFactory : public KxImplements_HostGroupFactory<CHostGroupFactory> {};
