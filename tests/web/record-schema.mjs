// The record's committed schema (tools/frame/record.schema.json), for the
// tests that hold a record to it: the desktop's and the page's.
import Ajv from 'ajv';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const recordSchema = JSON.parse(
  fs.readFileSync(path.join(here, '../../tools/frame/record.schema.json'), 'utf8'),
);
// (A "then" may require what the properties beside it define.)
const ajv = new Ajv({ allErrors: true, strict: true, strictRequired: false, allowUnionTypes: true });
const validate = ajv.compile(recordSchema);
const validateValue = ajv.getSchema(recordSchema.$id + '#/definitions/value');

// What is wrong with `record` by the schema, one line a fault, or '' when nothing is.
export function schemaFaults(record, { value = false } = {}) {
  const check = value ? validateValue : validate;
  if (check(record)) return '';
  return check.errors.map((e) => `${e.instancePath || '(the record)'} ${e.message}`).join('\n');
}
