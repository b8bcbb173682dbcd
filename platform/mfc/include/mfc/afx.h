// The class-library core in one include.
#pragma once

#include <mfc/CArchive.h>
#include <mfc/CFile.h>
#include <mfc/CObject.h>
#include <mfc/CString.h>
#include <mfc/Collections.h>
#include <mfc/Exceptions.h>
#include <mfc/Format.h>
#include <mfc/Geometry.h>
