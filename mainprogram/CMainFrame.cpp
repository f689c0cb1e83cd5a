#include "mainprogram/CMainFrame.h"

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;
