using Microsoft.AspNetCore.Mvc;

namespace ZarnGenerated.Controllers;

[ApiController]
[Route("orgs/:orgId")]
public class OrgsController : ControllerBase
{
    private readonly IOrgsService _service;

    // The contract names Auth on ping: no filter runs it, and the body is
    // bound by ASP.NET Core instead of the generated reader.
    [HttpPost("/ping")]
    public async Task<IActionResult> Ping([FromBody] Message input)
    {
        await _service.Ping(input);
        return StatusCode(201);
    }

    // Id is routing's value, with %2F still encoded.
    [HttpGet("/{id}")]
    public async Task<IActionResult> Get([FromRoute] string Id)
    {
        var result = await _service.Get(Id);
        return Ok(result);
    }
}
