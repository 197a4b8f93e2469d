-- Drives zarn lsp from Neovim's built-in client, headless: opens a model
-- file of the scaffold, misspells a type and waits for the diagnostic,
-- applies the server's quick fix, goes to a definition in another file,
-- renames a model across files and formats a buffer.
local zarn = os.getenv('ZARN')
local root = os.getenv('ROOT')
local failures = 0

local function check(cond, what)
  if cond then
    io.stdout:write('ok    ' .. what .. '\n')
  else
    failures = failures + 1
    io.stdout:write('FAIL  ' .. what .. '\n')
  end
end

local function line_of(buf, pattern)
  for i, l in ipairs(vim.api.nvim_buf_get_lines(buf, 0, -1, false)) do
    if l:find(pattern) then return i - 1, l end
  end
  return nil
end

local function main()
  local user = root .. '/zarn/models/user.zarn'
  vim.cmd('edit ' .. user)
  local buf = vim.api.nvim_get_current_buf()
  local ready = false
  local id = vim.lsp.start_client({
    name = 'zarn',
    cmd = { zarn, 'lsp' },
    root_dir = root,
    on_init = function() ready = true end,
  })
  vim.wait(10000, function() return ready end, 20)
  check(ready, 'the server initialises')
  vim.lsp.buf_attach_client(buf, id)
  local client = vim.lsp.get_client_by_id(id)

  -- An edit that introduces an unknown type.
  local lnum, line = line_of(buf, '^  role: ')
  vim.api.nvim_buf_set_lines(buf, lnum, lnum + 1, false, { (line:gsub('Role', 'Rol', 1)) })
  local found = vim.wait(10000, function()
    for _, d in ipairs(vim.diagnostic.get(buf)) do
      if d.message:find('undefined type "Rol"', 1, true) then return true end
    end
    return false
  end, 20)
  check(found, 'the unknown type is reported as you type')

  -- The "did you mean" quick fix.
  local diags = vim.lsp.diagnostic.get_line_diagnostics(buf, lnum)
  check(#diags == 1 and diags[1].range.start.character == 14, 'the diagnostic is on the misspelt name')
  local actions = client.request_sync('textDocument/codeAction', {
    textDocument = { uri = vim.uri_from_bufnr(buf) },
    range = diags[1].range,
    context = { diagnostics = diags },
  }, 5000, buf)
  local action = actions and actions.result and actions.result[1]
  check(action ~= nil and action.title == 'Change to "Role"', 'a quick fix is offered')
  if action then vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding) end
  check(vim.api.nvim_buf_get_lines(buf, lnum, lnum + 1, false)[1] == line, 'the fix restores the line')
  check(vim.wait(10000, function() return #vim.diagnostic.get(buf) == 0 end, 20), 'and the diagnostic goes')

  -- Go to a definition in another file.
  local auth = root .. '/zarn/modules/auth.zarn'
  vim.cmd('edit ' .. auth)
  local abuf = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(abuf, id)
  local alnum, aline = line_of(abuf, 'input: +LoginInput')
  local def = client.request_sync('textDocument/definition', {
    textDocument = { uri = vim.uri_from_bufnr(abuf) },
    position = { line = alnum, character = aline:find('LoginInput') },
  }, 5000, abuf)
  local loc = def and def.result and def.result[1]
  local want = line_of(buf, '^model LoginInput')
  check(loc ~= nil and loc.uri == vim.uri_from_fname(user) and loc.range.start.line == want,
    'go to definition lands on the model in models/user.zarn')

  -- Rename a model everywhere.
  local ulnum = line_of(buf, '^model User ')
  local edit = client.request_sync('textDocument/rename', {
    textDocument = { uri = vim.uri_from_bufnr(buf) },
    position = { line = ulnum, character = 7 },
    newName = 'Person',
  }, 5000, buf)
  check(edit and edit.result and edit.result.changes, 'rename gives an edit')
  if edit and edit.result then vim.lsp.util.apply_workspace_edit(edit.result, client.offset_encoding) end
  check(line_of(buf, '^model Person ') ~= nil and line_of(buf, '  user: +Person') ~= nil, 'the model and its uses in its file')
  check(line_of(abuf, 'output: +Person') ~= nil, 'its uses in the module file')
  local users = vim.fn.bufnr(root .. '/zarn/modules/users.zarn')
  check(users ~= -1 and line_of(users, 'output: +Person%[%]') ~= nil, 'and in a file that was not open')
  local taken = client.request_sync('textDocument/rename', {
    textDocument = { uri = vim.uri_from_bufnr(buf) },
    position = { line = ulnum, character = 7 },
    newName = 'LoginInput',
  }, 5000, buf)
  check(taken and taken.err and taken.err.message:find('already taken'), 'a taken name is refused')

  -- Format through zarn fmt.
  vim.api.nvim_set_current_buf(buf)
  local flnum = line_of(buf, '^  email: ')
  vim.api.nvim_buf_set_lines(buf, flnum, flnum + 1, false, { '      email:string' })
  vim.lsp.buf.formatting_sync(nil, 5000)
  local _, fline = line_of(buf, 'email:')
  check(fline == '  email:      string', 'formatting lays the line out again: ' .. tostring(fline))
  local tmp = vim.fn.tempname() .. '.zarn'
  vim.fn.writefile(vim.api.nvim_buf_get_lines(buf, 0, -1, false), tmp)
  local formatted = vim.fn.system({ zarn, 'fmt', tmp })
  check(formatted == table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, false), '\n') .. '\n',
    'the buffer is what zarn fmt prints')

  vim.lsp.stop_client(id)
end

local ok, err = pcall(main)
if not ok then
  failures = failures + 1
  io.stdout:write('FAIL  ' .. tostring(err) .. '\n')
end
io.stdout:write(string.format('nvim: %d failure(s)\n', failures))
io.stdout:flush()
vim.cmd(failures == 0 and 'qall!' or 'cquit!')
