// Validates exported OpenAPI documents against the OpenAPI 3.0 schema and
// resolves every $ref. Usage: node validate.js <file>...
"use strict";

const SwaggerParser = require("@apidevtools/swagger-parser");
const fs = require("fs");

async function check(file) {
  const text = fs.readFileSync(file, "utf8");
  const doc = JSON.parse(text);
  if (doc.openapi !== "3.0.3") throw new Error(`openapi is ${JSON.stringify(doc.openapi)}`);
  // validate() mutates its argument while dereferencing: give it a copy.
  await SwaggerParser.validate(JSON.parse(text));
  return doc;
}

(async () => {
  let failed = 0;
  for (const file of process.argv.slice(2)) {
    try {
      const doc = await check(file);
      const ops = Object.values(doc.paths).reduce((n, p) => n + Object.keys(p).length, 0);
      const schemas = Object.keys(doc.components.schemas).length;
      console.log(`ok ${file}: ${ops} operations, ${schemas} schemas`);
    } catch (err) {
      failed++;
      console.log(`FAIL ${file}: ${err.message}`);
    }
  }
  process.exit(failed === 0 ? 0 : 1);
})();
