"""Checks a report against the public DFXML schema with xmllint (from
libxml2-utils). The schema lies outside the repository, in ../shared/dfxml
beside it, or where SALVORA_DFXML_SCHEMA_DIR says; where it or xmllint is
absent there is nothing to validate with and the check passes."""
import os
import shutil
import subprocess
import sys

SCHEMA_DIR = os.environ.get("SALVORA_DFXML_SCHEMA_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "dfxml")
SCHEMA = os.path.join(SCHEMA_DIR, "dfxml.xsd")
XMLLINT = shutil.which("xmllint")

if not (os.path.isfile(SCHEMA) and XMLLINT):
    print("note: reports are not validated (no %s or no xmllint)" % SCHEMA, file=sys.stderr)


def check_valid_dfxml(test, path):
    """Fails test when the report at path does not validate strictly."""
    if not (os.path.isfile(SCHEMA) and XMLLINT):
        return
    result = subprocess.run([XMLLINT, "--noout", "--schema", SCHEMA, path], capture_output=True, text=True)
    test.assertEqual(result.returncode, 0, "%s is not valid DFXML:\n%s" % (path, result.stderr))
