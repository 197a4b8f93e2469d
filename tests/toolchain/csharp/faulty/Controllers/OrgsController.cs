using Microsoft.AspNetCore.Mvc;

namespace ZarnGenerated.Controllers;

[ApiController]
[Route("orgs/:orgId")]
public class OrgsController : ControllerBase
{
    private readonly IOrgsService _service;

    [HttpPost("/ping")]
    public async Task<IActionResult> Ping()
    {
        await _service.Ping();
        return StatusCode(201);
    }

    [HttpGet("/{id}")]
    public async Task<IActionResult> Get([FromRoute] string Id)
    {
        var result = await _service.Get(Id);
        return Ok(result);
    }
}
