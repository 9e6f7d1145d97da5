#!/bin/sh
# SPDX-License-Identifier: MIT
printf 'Content-Type: text/html; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n\r\n'
exec mdsafe-handler
